// The main window of the bench: the form described in form1.ui, its four
// event handlers, and the keyboard's ways to what they do: Up and Down in
// Edit1 bring back earlier expressions, Enter in Memo1 appends a name as a
// double-click does.
#pragma once

#include "app/pipeline.h"
#include "window/expression_history.h"
#include "widgets/vcl_adapter.h"
#include "ui_form1.h"

class TForm1 : public TForm, public Ui::TForm1 {
 public:
  explicit TForm1(QWidget* parent = nullptr);

  void Edit1KeyDown(QObject* Sender, WORD& Key, TShiftState Shift);
  void FormShow(QObject* Sender);
  void Memo1DblClick(QObject* Sender);
  void Exit1Click(QObject* Sender);

 private:
  void ShowPlainResult(const LineReport& report);
  void ShowFromFirstColumn();
  // After Edit1KeyDown: Up and Down show an earlier or later expression.
  void RecallExpression(WORD& Key);
  void Memo1KeyDown(QObject* Sender, WORD& Key, TShiftState Shift);

  ExpressionHistory history_;
};

// The one main form, created by the application object.
extern TForm1* Form1;

enum : int { kMaxListedFunctions = 50 };  // names taken into Memo1
