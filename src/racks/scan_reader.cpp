#include "racks/scan_reader.h"

namespace rackscan {

QString ScanReader::key(Key kind, QChar digit, const QDateTime& at) {
    // A pause longer than a scanner's ends the run: what follows is a new run or a person.
    const qint64 gap = last_.isValid() ? last_.msecsTo(at) : -1;
    const bool in_pace = gap >= 0 && gap <= kMaxGapMs;
    if (typed_ > 0 && gap > slowest_ms_) slowest_ms_ = gap;
    if (!in_pace) {
        digits_.clear();
        // A run must start after a quiet moment: digits that follow other digits after a short
        // stall are the tail of a number, and a tail must never be taken for a whole label.
        spoiled_ = kind == Key::Digit && last_was_digit_ && gap < kQuietMs;
    }
    last_ = at;
    last_was_digit_ = kind == Key::Digit;
    switch (kind) {
        case Key::Digit:
            // A run longer than a label is spoiled up to the next pause.
            if (digits_.size() >= kMaxDigits) spoiled_ = true;
            if (!spoiled_) digits_ += digit;
            ++typed_;
            return {};
        case Key::Enter: {
            QString scanned;
            if (in_pace && !spoiled_ && digits_.size() >= kMinDigits) scanned = digits_;
            refusal_.clear();
            if (scanned.isEmpty() && typed_ >= kMinDigits && typed_ <= kMaxDigits) {
                refusal_ = QString("%1 digits and Enter with up to %2 ms between keys")
                               .arg(typed_)
                               .arg(slowest_ms_);
            }
            reset();
            return scanned;
        }
        case Key::Other:
            // Another key in the run: not a work-order label, up to the next pause.
            digits_.clear();
            spoiled_ = true;
            typed_ = 0;
            slowest_ms_ = 0;
            return {};
    }
    return {};
}

void ScanReader::reset() {
    digits_.clear();
    spoiled_ = false;
    typed_ = 0;
    slowest_ms_ = 0;
    last_ = QDateTime();
    last_was_digit_ = false;
}

}  // namespace rackscan
