// The open dialog's filter on a file system that tells names apart by case: a pattern
// lists the files of its extension whatever the case of their names.
#include "platform/win32/win32_commdlg.h"
#include "platform/win32/win32_test.h"

#include <QApplication>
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

}  // namespace
