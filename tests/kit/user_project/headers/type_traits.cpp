#include <type_traits>

#include "xms_array.h"

int CheckTypeTraits()
{
    return std::is_trivially_copyable_v<XmsWindow> && !std::is_copy_constructible_v<XmsArray<int>> &&
                   std::is_move_constructible_v<XmsArray<int>>
               ? 1
               : 0;
}
