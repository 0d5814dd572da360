// The yardstick of the window's start: the least a Qt program showing a table in a main window does,
// started and ended the same way as window_start_bench (it ends once its table has painted).
#include <QApplication>
#include <QMainWindow>
#include <QStandardItemModel>
#include <QTableView>

#include "first_paint.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  QStandardItemModel model(64, 17);
  for (int row = 0; row < model.rowCount(); ++row)
    for (int col = 0; col < model.columnCount(); ++col)
      model.setItem(row, col, new QStandardItem(QStringLiteral("FF")));
  auto* table = new QTableView;
  table->setModel(&model);
  window.setCentralWidget(table);
  window.resize(1000, 600);
  window.show();
  AfterFirstPaint quit(table->viewport(), [] { EndNow(); });
  return QApplication::exec();
}
