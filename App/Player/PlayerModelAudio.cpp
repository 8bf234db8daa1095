// Audio renditions of the current item: the video's own language chosen
// when the item is ready, the user's choice, and listen mode.
#include "Player/PlayerModel.h"
#include "Resolver/UserLocale.h"

namespace orvane {

namespace {

// Listen mode holds adaptive streams at their lowest variant.
constexpr double listenModeBitRate = 150000;

} // namespace

QString PlayerModel::audioDisplayName(const PlayerAudioOption& option) {
    if (!option.title.isEmpty())
        return option.title;
    if (!option.language.isEmpty())
        return UserLocale::languageName(option.language).value_or(option.language);
    return QString();
}

void PlayerModel::setupAudioOptions() {
    const std::optional<std::vector<PlayerAudioOption>> options = player_->audioOptions();
    if (!options || options->empty())
        return;
    audioOptions_ = *options;
    const QString wanted =
        (meta_ && meta_->language && !meta_->language->isEmpty() ? *meta_->language
                                                                 : QStringLiteral("en"))
            .toLower();
    std::optional<PlayerAudioOption> chosen;
    for (const PlayerAudioOption& option : audioOptions_)
        if (option.language.toLower().startsWith(wanted)) {
            chosen = option;
            break;
        }
    if (!chosen)
        for (const PlayerAudioOption& option : audioOptions_)
            if (option.isDefault) {
                chosen = option;
                break;
            }
    if (chosen && item_) {
        player_->selectAudio(*item_, chosen->id);
        selectedAudio_ = chosen;
    }
    emit audioChanged();
}

void PlayerModel::selectAudio(const PlayerAudioOption& option) {
    const std::optional<Player::ItemID> item = player_->currentItem();
    if (!item)
        return;
    player_->selectAudio(*item, option.id);
    if (selectedAudio_ == option)
        return;
    selectedAudio_ = option;
    emit audioChanged();
}

void PlayerModel::setListenMode(bool on) {
    const bool changed = listenMode_ != on;
    listenMode_ = on;
    // Every assignment reaches the current item, also of the same value.
    if (player_->currentItem())
        player_->setPeakBitRate(on ? std::optional<double>(listenModeBitRate) : std::nullopt);
    if (changed)
        emit settingsChanged();
}

} // namespace orvane
