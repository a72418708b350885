// Reads and closes the modal message boxes a test causes, as a person would:
// while one is open, its text is recorded and its OK button clicked.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

class MessageBoxes : public QObject {
 public:
  MessageBoxes() {
    connect(&timer_, &QTimer::timeout, this, &MessageBoxes::CloseOpenBox);
    timer_.start(5);
  }
  QStringList texts;

 private:
  void CloseOpenBox() {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (!box || !box->isVisible()) return;
    texts << box->text();
    box->button(QMessageBox::Ok)->click();
  }
  QTimer timer_;
};
