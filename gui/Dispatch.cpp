// SPDX-License-Identifier: GPL-3.0-or-later
#include "Dispatch.h"

#include "Boxes.h"
#include "Errors.h"
#include "FailureText.h"
#include "PathText.h"

namespace kestrix {

QString errorBoxText(const std::exception& error)
{
    return fromUtf8(errorText(error));
}

QString cancelledText(const Cancelled& cancelled)
{
    return fromUtf8(cancelledReport(cancelled));
}

void showFailure(QWidget* parent, std::exception_ptr failure)
{
    // A null pointer, nothing captured, shows no box.
    if (!failure)
        return;
    // Rethrowing is how the captured failure's type is found; the clauses are tried in order, so
    // Refusal and Cancelled match before the general std::exception.
    try {
        std::rethrow_exception(failure);
    } catch (const Refusal& refusal) {
        Boxes::message(parent, fromUtf8(refusal.what()));
    } catch (const Cancelled& cancelled) {
        Boxes::message(parent, cancelledText(cancelled));
    } catch (const std::exception& error) {
        Boxes::error(parent, errorBoxText(error));
    }
}

} // namespace kestrix
