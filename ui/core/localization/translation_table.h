#pragma once

#include <QHash>
#include <QString>
#include <vector>

namespace ferrowyn::ui::i18n {

struct TranslationPair {
  QString key;    // Chinese
  QString value;  // English
};

// The interface texts, Chinese key to English value, in table order.
const std::vector<TranslationPair>& translationTable();
const QHash<QString, QString>& chineseToEnglish();
// The table read backwards; for an English value shared by two keys, the later key.
const QHash<QString, QString>& englishToChinese();
// The key of the three-line invitation text (it names the website from the build settings).
QString invitationTemplate();
// The five English server messages that always become their Chinese texts first.
const QHash<QString, QString>& serverMessages();

}  // namespace ferrowyn::ui::i18n
