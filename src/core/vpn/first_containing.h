#pragma once

#include <QList>
#include <QString>

// For many words at once, the first of a list of texts that contains each word (as
// QString::contains does, code unit by code unit). The texts are read once, whatever the number
// of words: testing every word against every text would grow with their product.
namespace firstContaining {

// The index of the first text containing each word, in the words' order; -1 where none does. An
// empty word is contained in every text.
QList<qsizetype> find(const QList<QString> &texts, const QList<QString> &words);

} // namespace firstContaining
