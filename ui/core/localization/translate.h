#pragma once

#include <QString>
#include <QVariantList>

namespace ferrowyn::ui::i18n {

// The text in the language with the given code ("en", anything else is Chinese), with each
// placeholder "{N}" replaced by argument N's text when there is one.
QString translate(const QString& text, const QString& languageCode, const QVariantList& args = {});

// translate() in the effective language of the running application.
QString tr(const QString& text, const QVariantList& args = {});

}  // namespace ferrowyn::ui::i18n
