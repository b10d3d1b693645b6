#include <gtest/gtest.h>

#include "src/base/ModuleGlobal.h"

namespace {

struct Counted {
    static inline int live = 0;
    static inline int built = 0;
    int value;
    explicit Counted(int v) : value(v) {
        ++live;
        ++built;
    }
    ~Counted() { --live; }
};

ModuleGlobal<Counted> s_counted;

TEST(ModuleGlobal, LivesOnlyBetweenConstructAndDestroyAndCanBeRebuilt) {
    EXPECT_FALSE(s_counted.IsConstructed());
    EXPECT_EQ(s_counted.Get(), nullptr);

    s_counted.Construct(7);
    s_counted.Construct(8); // a second start-up must not rebuild or leak
    EXPECT_EQ(Counted::live, 1);
    EXPECT_EQ(s_counted->value, 7);
    EXPECT_EQ((*s_counted).value, 7);

    s_counted.Destroy();
    s_counted.Destroy();
    EXPECT_EQ(Counted::live, 0);
    EXPECT_FALSE(s_counted.IsConstructed());

    // Unload then load again in one process: fresh object.
    s_counted.Construct(9);
    EXPECT_EQ(s_counted->value, 9);
    EXPECT_EQ(Counted::built, 2);
    s_counted.Destroy();
}

} // namespace
