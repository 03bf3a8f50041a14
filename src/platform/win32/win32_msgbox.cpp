// Message boxes on QMessageBox, run in our own modal loop so that posted messages and
// timers keep flowing while one is open.
#include "platform/win32/win32_msgbox.h"

#include "platform/win32/win32_internal.h"
#include "platform/win32/win32_test.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <vector>

namespace {

std::vector<int> buttons_of(UINT type) {
  switch (type & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    default: return {IDOK};
  }
}

int default_of(UINT type, const std::vector<int>& ids) {
  size_t n = (type & MB_DEFMASK) >> 8;
  return n < ids.size() ? ids[n] : ids[0];
}

QMessageBox::StandardButton standard_of(int id) {
  switch (id) {
    case IDCANCEL: return QMessageBox::Cancel;
    case IDABORT: return QMessageBox::Abort;
    case IDRETRY: return QMessageBox::Retry;
    case IDIGNORE: return QMessageBox::Ignore;
    case IDYES: return QMessageBox::Yes;
    case IDNO: return QMessageBox::No;
    default: return QMessageBox::Ok;
  }
}

QMessageBox::Icon icon_of(UINT type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONHAND: return QMessageBox::Critical;
    case MB_ICONQUESTION: return QMessageBox::Question;
    case MB_ICONEXCLAMATION: return QMessageBox::Warning;
    case MB_ICONASTERISK: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

// Abort/Retry/Ignore has no answer that means "leave": Escape does nothing there, as on
// Windows, where Qt would take it as Abort.
class EatEscape : public QObject {
 public:
  using QObject::QObject;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress) return false;
    return static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
  }
};

// A box answered stays on screen until the program has done what follows the answer,
// up to its next look at its messages. A window opened meanwhile is mapped while the box
// still has the keyboard, and the window manager gives the keyboard straight to it: gone
// first, the box would have it handed to the owner, and a reader would name the owner
// between the box and the new window.
void let_box_go(QMessageBox* box, bool answered) {
  if (!answered) {
    // Ended by the quit or with its owner: nothing follows that wants the keyboard.
    delete box;
    return;
  }
  QTimer::singleShot(0, box, [box] {
    box->hide();
    box->deleteLater();
  });
}

int show_box(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type,
             const std::vector<int>& ids, int default_id) {
  auto* box = new QMessageBox;  // freed by let_box_go
  box->setWindowTitle(win32::to_qstring(caption));
  box->setText(win32::to_qstring(text));
  box->setIcon(icon_of(type));
  box->setTextFormat(Qt::PlainText);
  std::vector<std::pair<QAbstractButton*, int>> buttons;
  QAbstractButton* leave = nullptr;
  const bool has_cancel = std::find(ids.begin(), ids.end(), IDCANCEL) != ids.end();
  // A question without Cancel is left with its No, as every Linux desktop's question
  // boxes are; Windows would ignore Escape and leave a keyboard user stuck in it.
  const int leave_id = has_cancel ? IDCANCEL : IDNO;
  for (int id : ids) {
    QAbstractButton* button = box->addButton(standard_of(id));
    buttons.emplace_back(button, id);
    if (id == leave_id) leave = button;
    if (id == default_id) box->setDefaultButton(qobject_cast<QPushButton*>(button));
  }
  // Qt makes the row of buttons pass its focus on to the default one, and a reader then
  // finds the row focused beside its button: the button alone has the keyboard.
  for (QDialogButtonBox* row : box->findChildren<QDialogButtonBox*>()) row->setFocusProxy(nullptr);
  EatEscape eat_escape;
  if (leave) {
    box->setEscapeButton(leave);
    // No title-bar close on a question, as before: the keys answer it.
    if (!has_cancel) box->setWindowFlag(Qt::WindowCloseButtonHint, false);
  } else if (ids.size() > 1) {
    box->installEventFilter(&eat_escape);
    box->setWindowFlag(Qt::WindowCloseButtonHint, false);
  }
  if (type & (MB_TOPMOST | MB_SYSTEMMODAL)) box->setWindowFlag(Qt::WindowStaysOnTopHint, true);

  int result = 0;
  bool done = false;
  const auto answer = [&](QAbstractButton* clicked) {
    for (const auto& [button, id] : buttons)
      if (button == clicked) result = id;
  };
  // Qt closes a box the moment one of its buttons is pressed. Where its row of buttons
  // tells the box itself, the program takes the answer instead and lets the box go later;
  // otherwise the box closes as Qt has it.
  QDialogButtonBox* row = box->findChild<QDialogButtonBox*>();
  const bool held = row && QObject::disconnect(row, &QDialogButtonBox::clicked, box, nullptr);
  const QMetaObject::Connection answered =
      held ? QObject::connect(row, &QDialogButtonBox::clicked, box,
                              [&](QAbstractButton* clicked) {
                                answer(clicked);
                                done = true;
                              })
           : QObject::connect(box, &QMessageBox::buttonClicked, box, answer);
  // Closed by the window manager, or pressed where Qt's own answer stays.
  const QMetaObject::Connection finished = QObject::connect(box, &QDialog::finished, box, [&] { done = true; });

  {
    win32::ModalOwner modal(owner, box);
    box->show();
    box->raise();
    box->activateWindow();
    win32::run_modal_loop(nullptr, [&] { return done || !box->isVisible() || modal.owner_lost(); });
    QObject::disconnect(answered);
    QObject::disconnect(finished);
    box->removeEventFilter(&eat_escape);
    let_box_go(box, done && !modal.owner_lost());
  }
  if (result == 0) result = has_cancel ? IDCANCEL : default_id;  // ended by WM_QUIT or with its owner
  return result;
}

}  // namespace

namespace win32 {

ModalOwner::ModalOwner(HWND owner, QWidget* dialog) {
  activation_asked(nullptr);
  top_ = owner ? GetAncestor(owner, GA_ROOT) : nullptr;
  if (!top_ || !IsWindow(top_)) {
    top_ = nullptr;
    return;
  }
  Window* window = window_from_handle(top_);
  QWidget* frame = window ? window->widget.data() : nullptr;
  if (frame && dialog) {
    dialog->winId();  // makes the native window, so it can be transient for the owner
    if (QWindow* handle = dialog->windowHandle()) {
      if (QWindow* parent = frame->window()->windowHandle()) handle->setTransientParent(parent);
    }
  }
  reenable_ = IsWindowEnabled(top_) != FALSE;
  if (reenable_) EnableWindow(top_, FALSE);
}

bool ModalOwner::owner_lost() const { return top_ && !IsWindow(top_); }

ModalOwner::~ModalOwner() {
  if (!top_ || !IsWindow(top_)) return;
  // The window manager activates the owner as the box goes, unless a window opened
  // meanwhile took the keyboard; activated twice, a reader would name it twice. The
  // hand-back gives it the keyboard, once the program has done what follows the close.
  if (reenable_) EnableWindow(top_, TRUE);
  give_activation_back(top_);
}

}  // namespace win32

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  if (!win32::on_ui_thread()) {
    int result = 0;
    win32::run_on_ui_thread([&] { result = MessageBoxW(owner, text, caption, type); });
    return result;
  }
  std::wstring body = text ? text : L"";
  std::wstring title = caption ? caption : L"Error";
  std::vector<int> ids = buttons_of(type);
  int default_id = default_of(type, ids);

  int result = 0;
  if (!win32::take_message_box_answer(&result)) {
    result = win32::unattended() ? default_id : show_box(owner, body, title, type, ids, default_id);
  }
  win32::record_message_box({owner, body, title, type, result});
  return result;
}
