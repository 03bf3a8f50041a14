// The open dialog's filter on a file system that tells names apart by case: a pattern
// lists the files of its extension whatever the case of their names. The type box shows
// and names each type by its label alone, and the type chosen there is the one told.
#include "platform/win32/win32_commdlg.h"
#include "platform/win32/win32_test.h"

#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

TEST(FileDialogFilter, APatternListsItsExtensionInEveryCase) {
  std::string pattern = (fs::temp_directory_path() / "sorvelin-filter-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  for (const char* name : {"loud.MP3", "quiet.mp3", "Mixed.Flac", "tune.MID", "notes.txt", "cover.JPG"})
    std::ofstream(dir / name) << "x";

  win32_test::show_dialogs_offscreen(true);
  std::vector<std::string> listed;
  QElapsedTimer since;
  since.start();
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(top);
      auto* model = dialog ? dialog->findChild<QFileSystemModel*>() : nullptr;
      if (!dialog || !dialog->isVisible() || !model) continue;
      const QModelIndex folder = model->index(QString::fromStdString(dir.string()));
      // The folder is read on a thread of the model's own: its rows come when it is done.
      if (model->canFetchMore(folder)) model->fetchMore(folder);
      std::vector<std::string> names;
      for (int row = 0; row < model->rowCount(folder); ++row) {
        const QModelIndex index = model->index(row, 0, folder);
        // What the dialog hides is filtered out of the model.
        if (!model->flags(index).testFlag(Qt::ItemIsEnabled)) continue;
        names.push_back(model->fileName(index).toStdString());
      }
      // Waited for until the four are there, or for long enough that one is missing.
      if (names.size() < 4 && since.elapsed() < 3000) return;
      poll.stop();
      listed = names;
      dialog->reject();
    }
  });
  poll.start();
  std::wstring file(1024, L'\0');
  const std::wstring folder = dir.wstring();
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = L"All Supported\0*.mp3;*.flac;*.mid\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  EXPECT_FALSE(GetOpenFileNameW(&ofn));
  win32_test::show_dialogs_offscreen(false);
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"Mixed.Flac", "loud.MP3", "quiet.mp3", "tune.MID"}));
  fs::remove_all(dir);
}

TEST(FileDialogFilter, TheTypeBoxReadsEachLabelAloneAndTheTypeChosenThereIsTold) {
  std::string pattern = (fs::temp_directory_path() / "sorvelin-types-XXXXXX").string();
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path dir = pattern;
  std::ofstream(dir / "notes.txt") << "x";

  win32_test::show_dialogs_offscreen(true);
  std::vector<std::string> items;
  std::string name, value;
  QTimer poll;
  poll.setInterval(5);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(top);
      auto* box = dialog ? dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo")) : nullptr;
      if (!dialog || !dialog->isVisible() || !box) continue;
      poll.stop();
      for (int i = 0; i < box->count(); ++i) items.push_back(box->itemText(i).toStdString());
      if (QAccessibleInterface* read = QAccessible::queryAccessibleInterface(box)) {
        name = read->text(QAccessible::Name).toStdString();
        value = read->text(QAccessible::Value).toStdString();
      }
      // The user picks the second type, under which the text file shows, and takes it.
      box->setCurrentIndex(1);
      emit box->activated(1);
      dialog->selectFile(QStringLiteral("notes.txt"));
      static_cast<QDialog*>(dialog)->accept();  // as the Open button does
    }
  });
  poll.start();
  std::wstring file(1024, L'\0');
  const std::wstring folder = dir.wstring();
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.lpstrFilter = L"All Supported\0*.mp3;*.mp2;*.mp1;*.wav;*.ogg;*.flac\0All Files (*.*)\0*.*\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = file.data();
  ofn.nMaxFile = static_cast<DWORD>(file.size());
  ofn.lpstrInitialDir = folder.c_str();
  ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  const BOOL taken = GetOpenFileNameW(&ofn);
  win32_test::show_dialogs_offscreen(false);
  EXPECT_EQ(items, (std::vector<std::string>{"All Supported", "All Files (*.*)"}));
  EXPECT_EQ(name.find("*.mp3"), std::string::npos) << name;
  EXPECT_EQ(value.find("*.mp3"), std::string::npos) << value;
  EXPECT_TRUE(taken);
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_EQ(fs::path(file.c_str()).filename(), "notes.txt");
  fs::remove_all(dir);
}

}  // namespace
