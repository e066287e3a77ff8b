/*
 * Sorts a caught exception by type by rethrowing it, with AppError tried before its base
 * std::exception; the pointer must not be null.
 */
#include "core/common/app_error.h"

QString errorMessage(const std::exception_ptr &error) {
    try {
        std::rethrow_exception(error);
    } catch (const AppError &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
