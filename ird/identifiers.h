// IDL identifiers as the repository and the module's lookups compare them:
// one rule for both.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <string_view>

namespace tessarin::ird {

// Equal without regard to letter case: IDL identifiers that differ only in
// case collide, so at most one declaration in a scope matches.
inline bool sameIdentifier(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// A scoped name ("A::b", "::A::b"), which reaches definitions outside the
// scope it is looked up in.
inline bool isScopedName(std::string_view name)
{
    return name.find("::") != std::string_view::npos;
}

constexpr std::size_t kNoIdentifier = static_cast<std::size_t>(-1);

// The index below `count` whose nameAt(index) is `name` as written, else the
// first that differs from it only in letter case (PHP method names are case
// insensitive); kNoIdentifier when none.
template <class NameAt>
std::size_t findIdentifier(std::size_t count, std::string_view name, NameAt nameAt)
{
    for (std::size_t i = 0; i < count; ++i)
        if (std::string_view(nameAt(i)) == name)
            return i;
    for (std::size_t i = 0; i < count; ++i)
        if (sameIdentifier(nameAt(i), name))
            return i;
    return kNoIdentifier;
}

} // namespace tessarin::ird
