/*
 * Checks how CResBufList shares result-buffer chains with the CAD host. BeginHostCall lends the
 * head node to a host call and EndHostCall takes it back; in between, the list refuses changes.
 * Nodes also come in through Append, and Detach gives them up, so a value the host filled in can
 * move from one list to another. The tests run on one host started without its GUI.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/cad/Host.h"
#include "src/insert/ResBufList.h"

namespace {

class ResBufListTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        cad::HostOptions options;
        options.gui = false;
        cad::InitHost(options);
    }
};

TEST_F(ResBufListTest, ALentNewListHoldsOneEmptyNodeAndRefusesChangesUntilReturned) {
    CResBufList list;
    resbuf* pHead = list.BeginHostCall();
    ASSERT_NE(pHead, nullptr);
    EXPECT_EQ(pHead->restype, RTNONE);
    EXPECT_EQ(pHead->rbnext, nullptr);
    EXPECT_TRUE(list.IsEmpty());
    list.AddString("ignored");
    list.AddShort(3);
    // Clearing a lent chain would pull it from under the host.
    list.Clear();
    EXPECT_EQ(list.Head(), pHead);
    EXPECT_EQ(pHead->rbnext, nullptr);
    int n = 7;
    EXPECT_FALSE(list.GetInt(0, n));
    list.EndHostCall();
    // The node made for the loan stays and is counted, although IsEmpty was true while it was
    // lent.
    EXPECT_EQ(list.Count(), 1);
    // Still the unfilled node: no getter takes it, and the out value stays.
    EXPECT_FALSE(list.GetInt(0, n));
    EXPECT_EQ(n, 7);
}

TEST_F(ResBufListTest, GettersTakeOnlyTheirTypesAndShortsAreSignExtended) {
    CResBufList list;
    list.AddShort(-1);
    list.AddReal(2.5);
    list.AddString("text");
    list.AddNone();
    int n = 0;
    double d = 0;
    std::string s;
    EXPECT_TRUE(list.GetInt(0, n));
    // A 16-bit -1 has the bits 0xFFFF; widened without its sign it would read as 65535.
    EXPECT_EQ(n, -1);
    EXPECT_FALSE(list.GetReal(0, d));
    EXPECT_TRUE(list.GetReal(1, d));
    EXPECT_EQ(d, 2.5);
    EXPECT_FALSE(list.GetInt(1, n));
    EXPECT_TRUE(list.IsString(2));
    EXPECT_TRUE(list.GetString(2, s));
    EXPECT_EQ(s, "text");
    EXPECT_FALSE(list.IsString(3));
    EXPECT_FALSE(list.GetString(4, s)); // past the end
    EXPECT_FALSE(list.GetInt(-1, n));
}

TEST_F(ResBufListTest, AnAppendedChainIsIndexedAfterTheTailAndOwnedByTheList) {
    CResBufList list;
    list.AddString("a");
    list.AddString("b");
    // The closing 0 ends the type and value pairs; without it the call would read past its
    // arguments.
    resbuf* pChain = ads_buildlist(RTSHORT, 1, RTSHORT, 2, RTSTR, "c", 0);
    ASSERT_NE(pChain, nullptr);
    list.Append(pChain);
    // The strings hold indexes 0 and 1, so the chain's three nodes land at 2, 3 and 4.
    EXPECT_EQ(list.Count(), 5);
    int n = 0;
    EXPECT_TRUE(list.GetInt(2, n));
    EXPECT_EQ(n, 1);
    EXPECT_TRUE(list.GetInt(3, n));
    EXPECT_EQ(n, 2);
    std::string s;
    EXPECT_TRUE(list.GetString(4, s));
    EXPECT_EQ(s, "c");
    // New nodes go after the appended tail.
    list.AddShort(9);
    EXPECT_TRUE(list.GetInt(5, n));
    EXPECT_EQ(n, 9);
}

TEST_F(ResBufListTest, SystemVariablesAreReadSetAndMovedIntoArguments) {
    // Pattern 3: one lent node sets two variables.
    CResBufList value;
    value.AddShort(0);
    EXPECT_EQ(ads_setvar("CMDDIA", value.BeginHostCall()), RTNORM);
    value.EndHostCall();
    EXPECT_EQ(ads_setvar("FILEDIA", value.BeginHostCall()), RTNORM);
    value.EndHostCall();

    // Pattern 2.
    CResBufList read;
    EXPECT_EQ(ads_getvar("FILEDIA", read.BeginHostCall()), RTNORM);
    read.EndHostCall();
    // Starts at 1 so that the 0 expected below must come from the getter.
    int n = 1;
    EXPECT_TRUE(read.GetInt(0, n));
    EXPECT_EQ(n, 0);
    CResBufList unknown;
    EXPECT_NE(ads_getvar("NO_SUCH_VARIABLE", unknown.BeginHostCall()), RTNORM);
    unknown.EndHostCall();
    EXPECT_FALSE(unknown.GetInt(0, n));

    // Pattern 4: the variable's node joins an argument list.
    CResBufList scale;
    ads_getvar("dimscale", scale.BeginHostCall());
    scale.EndHostCall();
    CResBufList args;
    args.AddString("_scale");
    // Detach empties scale, so the node has a single owner; it follows "_scale" at index 1.
    args.Append(scale.Detach());
    EXPECT_TRUE(scale.IsEmpty());
    double d = 0;
    EXPECT_TRUE(args.GetReal(1, d));
    EXPECT_EQ(d, 1.0);

    // AddShort appends, so without Clear the head would still hold 0 and both variables would stay
    // 0.
    value.Clear();
    value.AddShort(1);
    ads_setvar("CMDDIA", value.BeginHostCall());
    value.EndHostCall();
    ads_setvar("FILEDIA", value.BeginHostCall());
    value.EndHostCall();
}

} // namespace
