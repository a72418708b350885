#include "window/tform1.h"

#include <QAction>

#include <cstdint>

#include "app/evaluate.h"
#include "app/exact_report.h"
#include "app/program_cells.h"
#include "compiler/vorn.h"
#include "runner/exec_memory.h"
#include "classlib/float_to_str.h"
#include "inspect/listing.h"
#include "inspect/ticks.h"

TForm1* Form1 = nullptr;

namespace {

// The previous protection of ExecArea, received from VirtualProtect and
// never read.
uint32_t ExecAreaOldProtection;

const char kLoopTicksLabel[] = "loop ticks: ";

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

// The message Evaluate gives for a text too long for ExpressionText. It sees
// the whole text, in a buffer of the text's own size, and refuses it before
// it compiles or runs anything.
QString TooLongMessage(const QString& text) {
  QByteArray whole;
  whole.reserve(text.size());
  for (QChar c : text) whole.append(TextByte(c));
  Evaluation refused;
  Evaluate(whole.constData(), UserDecimalSeparator(), refused);
  return QString::fromLatin1(refused.message);
}

}  // namespace

TForm1::TForm1(QWidget* parent) : TForm(parent) {
  setupUi(this);
  Loaded();
  // The listing may read the cells that routines name besides the library's.
  AddReadableRange(CodeBuffer, sizeof CodeBuffer);
  AddReadableRange(&ResultValue, sizeof ResultValue);
  // The events the form description binds, each to its handler.
  OnShow = [this](QObject* sender) { FormShow(sender); };
  Edit1->OnKeyDown = [this](QObject* sender, WORD& key, TShiftState shift) {
    Edit1KeyDown(sender, key, shift);
  };
  Memo1->OnDblClick = [this](QObject* sender) { Memo1DblClick(sender); };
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

  // The exact value first: an assignment may change a variable the text reads.
  exact::Outcome ExactOutcome;
  EvaluateExactly(ExpressionText, ExactOutcome);
  Evaluation evaluation;
  Evaluate(ExpressionText, UserDecimalSeparator(), evaluation);
  switch (evaluation.outcome) {
    case EvalOutcome::kEmpty:
      return;
    case EvalOutcome::kPlainCompileError:
      Label5->setText(QString::fromLatin1(evaluation.caretLine));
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
      ShowExactLine(ExactOutcome);
      RichEdit1->Lines->Clear();
      return;
    case EvalOutcome::kPlain: {
      Edit2->setText(QString::fromLatin1(evaluation.resultText));
      ShowExactLine(ExactOutcome);
      char TickText[kTickTextSize];
      MeasureTicks(evaluation.routine, TickText);
      Edit3->setText(QString::fromLatin1(TickText));
      ShowLoopTicks(evaluation.routine);
      char ListingText[kListingTextSize];
      ListCompiledCode(CodeBuffer + 1, kListedCodeLength, ListingText);
      RichEdit1->Lines->Clear();
      RichEdit1->Lines->Add(QString::fromLatin1(ListingText));
      return;
    }
  }
}

// The exact value and the error of the result just shown, as the result
// field's tool tip.
void TForm1::ShowExactLine(const exact::Outcome& outcome) {
  char ExactLine[exact::kExactLineSize];
  FormatExactReport(outcome, ExactLine);
  Edit2->setToolTip(QString::fromLatin1(ExactLine));
}

// The ticks of one run among many back to back, as the tick field's tool
// tip; none where the clock ticks are not measured.
void TForm1::ShowLoopTicks(HostRoutine routine) {
  if (TimingAvailable == 0) {
    Edit3->setToolTip(QString());
    return;
  }
  char LoopTickText[kLoopTickTextSize];
  MeasureLoopTicks(routine, LoopTickText);
  Edit3->setToolTip(QLatin1String(kLoopTicksLabel) + QString::fromLatin1(LoopTickText));
}

void TForm1::FormShow(QObject*) {
  DefineStartValues();

  Memo1->Lines->Clear();
  for (int listed = 0; ExprFunctionNames[listed][0] != '\0';) {
    Memo1->Lines->Add(QString::fromLatin1(ExprFunctionNames[listed]));
    if (++listed == kMaxListedFunctions) break;
  }

  ProbeCpu(CpuVendor);
  DecideTimingAvailable();

  VirtualProtect(ExecArea, kExecAreaSize, PAGE_EXECUTE_READWRITE, &ExecAreaOldProtection);
}

void TForm1::Memo1DblClick(QObject*) { Edit1->setText(Edit1->text() + Memo1->SelText()); }

void TForm1::Exit1Click(QObject*) { close(); }
