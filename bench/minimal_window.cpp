// The floor for a window's start: a plain Qt program with a main window that holds a table of 30 rows,
// and nothing else. bench/window_start_runner times it beside the editor, from exec to its window
// mapped.

#include <QApplication>
#include <QMainWindow>
#include <QTableWidget>
#include <QTableWidgetItem>

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QMainWindow window;
  auto* table = new QTableWidget(30, 2, &window);
  for (int row = 0; row < 30; ++row) {
    table->setItem(row, 0, new QTableWidgetItem(QStringLiteral("key%1").arg(row)));
    table->setItem(row, 1, new QTableWidgetItem(QStringLiteral("\"value %1\"").arg(row)));
  }
  window.setCentralWidget(table);
  window.resize(800, 600);
  window.show();
  return application.exec();
}
