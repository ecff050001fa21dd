#include <cstddef>

namespace {
struct Record {
    char a;
    int b;
};
}  // namespace

int CheckCstddef()
{
    const std::size_t at = offsetof(Record, b);
    std::nullptr_t none = nullptr;
    return at == 4 && none == nullptr ? 1 : 0;
}
