/*
 * Lowers the process's soft file-size limit for the object's life, and puts the old limits back
 * only if the lowering worked.
 */
#include "support/file_size_limit.h"

#include <csignal>
#include <sys/resource.h>

FileSizeLimit::FileSizeLimit(qint64 bytes) {
    rlimit old{};
    if (getrlimit(RLIMIT_FSIZE, &old) != 0)
        return;
    _oldSoft = old.rlim_cur;
    _oldHard = old.rlim_max;
    // Without this the kernel ends the process instead of failing the write.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // The hard limit stays as it was, since an unprivileged process cannot raise it again once
    // lowered.
    limit.rlim_cur = static_cast<rlim_t>(bytes);
    _active = setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (!_active)
        return;
    rlimit old{};
    old.rlim_cur = static_cast<rlim_t>(_oldSoft);
    old.rlim_max = static_cast<rlim_t>(_oldHard);
    setrlimit(RLIMIT_FSIZE, &old);
}
