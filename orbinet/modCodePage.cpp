#include "modCodePage.h"

#include "base/Text.h"
#include "base/modError.h"

namespace orbinet {

std::wstring ByteArrayToString(std::string_view bytes, UINT codePage) {
    try {
        return base::ToWide(bytes, codePage);
    } catch (const base::WinError& refused) {
        // Numbered as every system failure of the script model, with no source.
        base::RaiseApiError(refused.code(), L"");
    }
}

}  // namespace orbinet
