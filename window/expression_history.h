// The expressions entered in Edit1 during this run, which Up and Down bring
// back as a terminal does. Kept in memory only.
#pragma once

#include <QString>
#include <QStringList>

class ExpressionHistory {
 public:
  // A text entered with Enter: kept unless it is empty or the same as the
  // last one kept. The next Up starts again from the newest.
  void Add(const QString& text);
  // The text to show for Up: the entry before the one shown. Leaving the
  // text being typed, it is kept, for Down to bring back; shown is returned
  // unchanged where there is nothing older.
  QString Older(const QString& shown);
  // The text to show for Down: the entry after the one shown, or, past the
  // newest, the text that was being typed; shown unchanged where Up was not
  // pressed.
  QString Newer(const QString& shown);

 private:
  enum : int { kMaxEntries = 1000 };
  QStringList entries_;
  int position_ = 0;  // the entry shown; entries_.size() for the text being typed
  QString typed_;
};
