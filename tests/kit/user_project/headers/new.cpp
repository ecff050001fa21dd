#include <new>

#include "dos_runtime.h"

// Placement into DosAlloc memory, by hand and through DosNew.
struct Pair {
    int a, b;
};

int CheckNew()
{
    void* block = DosAlloc(sizeof(Pair));
    if (block == nullptr)
        return 0;
    Pair* p = new (block) Pair{20, 1};
    Pair* q = DosNew<Pair>(Pair{1, 1});
    const int sum = p->a + p->b + (q ? q->a + q->b : 0);
    DosFree(block);
    DosDelete(q);
    return sum;
}
