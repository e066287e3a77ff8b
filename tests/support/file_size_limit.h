#pragma once

#include <QtGlobal>

// While alive, this process cannot make any file larger than the given size: writes beyond it
// fail the way they do on a full disk (even for root, unlike permission bits). The previous limit
// comes back on destruction.
class FileSizeLimit {
public:
    explicit FileSizeLimit(qint64 bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    quint64 _oldSoft = 0;
    quint64 _oldHard = 0;
    bool _active = false;
};
