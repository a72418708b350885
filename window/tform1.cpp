#include "window/tform1.h"

#include <QAction>

#include <cstdint>

#include "app/evaluate.h"
#include "app/pipeline.h"
#include "app/startup.h"
#include "classlib/exception.h"
#include "classlib/float_to_str.h"
#include "compiler/vorn.h"
#include "readout/ticks.h"

TForm1* Form1 = nullptr;

namespace {

const char kLoopTicksLabel[] = "loop ticks: ";

// What the window shows after a line: everything.
// exact, ticks, loop ticks, listing, the double evaluation; no explanation
constexpr LineSteps kWindowSteps{true, true, true, true, true, false};

// The result field's tool tip: the exact line, and the double line under it.
QString ResultToolTip(const LineReport& report) {
  return QString::fromLatin1(report.exactLine) + QLatin1Char('\n') + QString::fromLatin1(report.doubleLine);
}

// The byte of one character of the edit's text: Latin-1, and '?' for a
// character outside it or for a zero, which would end the text early.
char TextByte(QChar c) { return c.unicode() != 0 && c.unicode() < 0x100 ? char(c.unicode()) : '?'; }

// Copies the edit's text into a character buffer of size bytes, one byte per
// character. Returns false, with only the characters that fit copied, when
// the text does not fit.
bool CopyText(const QString& text, char* out, size_t size) {
  size_t n = 0;
  for (QChar c : text) {
    if (n + 1 >= size) break;
    out[n++] = TextByte(c);
  }
  out[n] = '\0';
  return n == size_t(text.size());
}

// The message CompileAndRunLine gives for a text too long for ExpressionText. It sees
// the whole text, in a buffer of the text's own size, and refuses it before
// it compiles or runs anything.
QString TooLongMessage(const QString& text) {
  QByteArray whole;
  whole.reserve(text.size());
  for (QChar c : text) whole.append(TextByte(c));
  Evaluation refused;
  CompileAndRunLine(whole.constData(), UserDecimalSeparator(), refused);
  return QString::fromLatin1(refused.message);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  setupUi(this);
  Loaded();
  // The events the form description binds, each to its handler.
  OnShow = [this](QObject* sender) { FormShow(sender); };
  // Every key reaches Edit1KeyDown first; Enter keeps the text for Up and
  // Down before it is evaluated, since a fault ends the handler.
  Edit1->OnKeyDown = [this](QObject* sender, WORD& key, TShiftState shift) {
    if (key == VK_RETURN) history_.Add(Edit1->text());
    Edit1KeyDown(sender, key, shift);
    RecallExpression(key);
  };
  Memo1->OnDblClick = [this](QObject* sender) { Memo1DblClick(sender); };
  Memo1->OnKeyDown = [this](QObject* sender, WORD& key, TShiftState shift) { Memo1KeyDown(sender, key, shift); };
  connect(Exit1, &QAction::triggered, this, [this] { Dispatch([this] { Exit1Click(Exit1); }); });
  Edit1->setFocus();
}

void TForm1::Edit1KeyDown(QObject*, WORD& Key, TShiftState) {
  Label5->setText(QString());
  if (Key != VK_RETURN) return;
  char ExpressionText[kExpressionTextSize];
  if (!CopyText(Edit1->text(), ExpressionText, sizeof ExpressionText)) {
    Edit1->selectAll();
    ShowMessage(TooLongMessage(Edit1->text()));
    return;
  }
  if (ExpressionText[0] == '\0') return;
  Edit1->selectAll();

  LineReport report;
  EvaluateLine(ExpressionText, UserDecimalSeparator(), kWindowSteps, report);
  const Evaluation& evaluation = report.evaluation;
  // A routine that faulted before its result: the application's default
  // display shows the exception, as for any handler that raises one.
  if (report.fault[0] != '\0' && evaluation.outcome != EvalOutcome::kPlain)
    throw Exception(report.fault);
  switch (evaluation.outcome) {
    case EvalOutcome::kEmpty:
      return;
    case EvalOutcome::kPlainCompileError:
      Label5->setText(QString::fromLatin1(evaluation.caretLine));
      ShowFromFirstColumn();
      ShowMessage(QString::fromLatin1(evaluation.message));
      return;
    case EvalOutcome::kAssignError:
      // The routine has run when the library then refused the name: its
      // value is shown and the pane emptied, as for a stored assignment.
      if (evaluation.resultText[0] != '\0') {
        Edit2->setText(QString::fromLatin1(evaluation.resultText));
        RichEdit1->Lines->Clear();
      }
      ShowMessage(QString::fromLatin1(evaluation.message));
      return;
    case EvalOutcome::kTooLong:
      ShowMessage(QString::fromLatin1(evaluation.message));
      return;
    case EvalOutcome::kAssigned:
      Edit2->setText(QString::fromLatin1(evaluation.resultText));
      Edit2->setToolTip(ResultToolTip(report));
      RichEdit1->Lines->Clear();
      return;
    case EvalOutcome::kPlain:
      ShowPlainResult(report);
      return;
  }
}

// The result, its exact line as the result field's tool tip, the ticks and,
// as their tool tip, the ticks among many runs (none where the clock ticks
// are not measured), then the listing. A fault while the routine was timed
// leaves the tick field and the listing as they were.
void TForm1::ShowPlainResult(const LineReport& report) {
  Edit2->setText(QString::fromLatin1(report.evaluation.resultText));
  Edit2->setToolTip(ResultToolTip(report));
  if (report.fault[0] != '\0') throw Exception(report.fault);
  Edit3->setText(QString::fromLatin1(report.ticks));
  if (TimingAvailable == 0)
    Edit3->setToolTip(QString());
  else
    Edit3->setToolTip(QLatin1String(kLoopTicksLabel) + QString::fromLatin1(report.loopTicks));
  RichEdit1->Lines->Clear();
  RichEdit1->Lines->Add(QString::fromLatin1(report.listing));
}

void TForm1::FormShow(QObject*) {
  StartBench();
  Memo1->Lines->Clear();
  for (int listed = 0; ExprFunctionNames[listed][0] != '\0';) {
    Memo1->Lines->Add(QString::fromLatin1(ExprFunctionNames[listed]));
    if (++listed == kMaxListedFunctions) break;
  }
}

void TForm1::Memo1DblClick(QObject*) { Edit1->setText(Edit1->text() + Memo1->SelText()); }

// The caret row starts under the text's first character. A text wider than
// the field would show its end after selectAll, which leaves the cursor
// there; the same whole selection with the cursor at the start shows the
// text from its first character, so the row lines up with what is shown.
void TForm1::ShowFromFirstColumn() {
  const int length = int(Edit1->text().size());
  Edit1->setSelection(length, -length);
}

void TForm1::RecallExpression(WORD& Key) {
  if (Key != VK_UP && Key != VK_DOWN) return;
  Edit1->setText(Key == VK_UP ? history_.Older(Edit1->text()) : history_.Newer(Edit1->text()));
  Key = 0;
}

// Enter on a line of the function list appends its name to Edit1, as a
// double-click on it does.
void TForm1::Memo1KeyDown(QObject* Sender, WORD& Key, TShiftState) {
  if (Key != VK_RETURN) return;
  Memo1->SelectCaretLine();
  Memo1DblClick(Sender);
  Key = 0;
}

void TForm1::Exit1Click(QObject*) { close(); }
