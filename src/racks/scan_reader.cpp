#include "racks/scan_reader.h"

namespace rackscan {

QString ScanReader::key(Key kind, QChar digit, const QDateTime& at) {
    // A pause longer than a scanner's ends the run: what follows is a new run or a person.
    const bool in_pace =
        last_.isValid() && last_.msecsTo(at) >= 0 && last_.msecsTo(at) <= kMaxGapMs;
    if (!in_pace) {
        digits_.clear();
        spoiled_ = false;
    }
    last_ = at;
    switch (kind) {
        case Key::Digit:
            // A run longer than a label is spoiled up to the next pause.
            if (digits_.size() >= kMaxDigits) spoiled_ = true;
            if (!spoiled_) digits_ += digit;
            return {};
        case Key::Enter: {
            QString scanned;
            if (in_pace && !spoiled_ && digits_.size() >= kMinDigits) scanned = digits_;
            reset();
            return scanned;
        }
        case Key::Other:
            // Another key in the run: not a work-order label, up to the next pause.
            digits_.clear();
            spoiled_ = true;
            return {};
    }
    return {};
}

void ScanReader::reset() {
    digits_.clear();
    spoiled_ = false;
    last_ = QDateTime();
}

}  // namespace rackscan
