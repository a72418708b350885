/*
 * Keeps the entered texts in order. Add moves position_ to one past the newest entry, Older and
 * Newer step it down and up, and typed_ holds the text that the first Up left.
 */
#include "window/expression_history.h"

void ExpressionHistory::Add(const QString& text) {
  if (!text.isEmpty() && (entries_.isEmpty() || entries_.last() != text)) {
    entries_.append(text);
    // Past kMaxEntries the oldest entry is dropped, so 1001 distinct adds keep the newest 1000.
    if (entries_.size() > kMaxEntries) entries_.removeFirst();
  }
  position_ = int(entries_.size());
  typed_.clear();
}

QString ExpressionHistory::Older(const QString& shown) {
  if (position_ == 0) return shown;
  if (position_ == int(entries_.size())) typed_ = shown;
  return entries_[--position_];
}

QString ExpressionHistory::Newer(const QString& shown) {
  if (position_ == int(entries_.size())) return shown;
  ++position_;
  return position_ == int(entries_.size()) ? typed_ : entries_[position_];
}
