#include "L_StringUtils.h"

#include "base/Text.h"

namespace scripting {

int StringIndex(std::wstring_view Text, const std::vector<std::wstring>& Values, bool CaseSensitive) {
    for (size_t i = 0; i < Values.size(); ++i)
        if (CaseSensitive ? Values[i] == Text : base::EqualsNoCase(Values[i], Text)) return static_cast<int>(i);
    return -1;
}

}  // namespace scripting
