// Reads and closes the modal message boxes a test causes, as a person would:
// while one is open, its text, title and width are recorded and its OK button
// clicked.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QStringList>
#include <QStyle>
#include <QTimer>

class MessageBoxes : public QObject {
 public:
  MessageBoxes() {
    connect(&timer_, &QTimer::timeout, this, &MessageBoxes::CloseOpenBox);
    timer_.start(5);
  }
  QStringList texts;
  QStringList titles;
  QList<int> widths;

 private:
  void CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts << box->text();
    titles << box->windowTitle();
    widths << box->width();
    box->button(QMessageBox::Ok)->click();
  }
  QTimer timer_;
};

// The width a window manager needs to show a title whole: the title in the
// title-bar font, bold as title bars often draw it, beside the window's icon
// and three buttons, each as wide as a title bar is high.
inline int TitleWidthNeeded(const QString& title) {
  QFont font = QApplication::font("QMdiSubWindowTitleBar");
  font.setBold(true);
  const int button = QApplication::style()->pixelMetric(QStyle::PM_TitleBarHeight);
  return QFontMetrics(font).horizontalAdvance(title) + 4 * button;
}
