/*
 * ask shows a question and suspends until answered is emitted. pick, dismiss or a new ask lead to
 * _close, which emits changed and then answered at most once per opening.
 */
#include "app/core/choice_sheet.h"

#include <QCoroSignal>

namespace vantrel {

QCoro::Task<std::optional<QString>> ChoiceSheet::ask(Question question) {
    _close(std::nullopt);
    _question = std::move(question);
    _open = true;
    emit changed();
    const std::optional<QString> option = co_await qCoro(this, &ChoiceSheet::answered);
    co_return option;
}

void ChoiceSheet::pick(const QString &option) {
    // Taps on values that are not among the offered options are ignored.
    if (_open && _question.options.contains(option)) _close(option);
}

void ChoiceSheet::dismiss() {
    _close(std::nullopt);
}

void ChoiceSheet::_close(std::optional<QString> option) {
    if (!_open) return;
    _open = false;
    emit changed();
    emit answered(std::move(option));
}

}  // namespace vantrel
