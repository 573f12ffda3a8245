#pragma once
// Tells a barcode scanner from a person at the keyboard. The scanner is a USB keyboard wedge: it
// "types" the digits of the work order and then Enter, a few milliseconds apart. A person types
// the same keys tens to hundreds of milliseconds apart. A run of digits that ends in Enter, with
// no gap between two keys longer than max_gap_ms, is a scan; anything slower, shorter or with
// another key in it is not, and spoils the keys that follow it without a pause. A run that starts
// less than kQuietMs after a digit is the tail of a number and is not a scan either.
//
// The times come from the caller (the station reads them from platform::now(), so that tests
// drive the reader with a manual clock).

#include <QDateTime>
#include <QString>

namespace rackscan {

class ScanReader {
  public:
    // Longest pause between two keys of one scan. Scanners send a key every 1 to 10 ms; on a busy
    // workstation the events may arrive later than sent, so the bound leaves room, while staying
    // far below what a person achieves over a whole number.
    static constexpr qint64 kMaxGapMs = 50;
    // Quiet time before the first digit of a scan, after a digit (a person's, or a number cut by
    // a stall): shorter, and the run is the tail of a number, not a label.
    static constexpr qint64 kQuietMs = 300;
    static constexpr int kMinDigits = 4;   // shorter runs are stray keys, not a label
    static constexpr int kMaxDigits = 12;  // longer runs are not a work-order label

    enum class Key { Digit, Enter, Other };

    // Feeds one key press (digit is '0'..'9' for Key::Digit) pressed at time at. Returns the
    // scanned digits when the key is the Enter that completes a scan, otherwise "".
    QString key(Key kind, QChar digit, const QDateTime& at);
    // Forgets a run in progress (the screen went away, a dialog opened).
    void reset();
    // Digits of the run in progress.
    const QString& pending() const { return digits_; }
    // Why the last Enter after a number of label length was not taken as a scan ("" when it
    // was, or when too few digits came before it): for the application log, where a scanner set
    // up too slow shows.
    const QString& last_refusal() const { return refusal_; }

  private:
    QString digits_;
    QDateTime last_;
    bool spoiled_ = false;
    bool last_was_digit_ = false;
    // Digits typed since the last other key, at any pace, and the longest gap between them.
    int typed_ = 0;
    qint64 slowest_ms_ = 0;
    QString refusal_;
};

}  // namespace rackscan
