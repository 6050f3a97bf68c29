/*
 * Checks the exception classes: which one throw_system_error picks for an error number, how
 * message and detail combine in describe and in stream output, and that a handler for a base class
 * catches the derived ones. It also pins the place of message in the virtual table and the line
 * that assertion_failed writes before it aborts.
 */
#include "base/exception.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sstream>
#include <typeinfo>

namespace {

struct SystemCase {
    const char *name;
    int number;
    // A reference, because type_info cannot be copied; the objects that typeid names live until
    // the program ends.
    const std::type_info &type;
};

const SystemCase kSystemCases[] = {
    {"no_such_file", ENOENT, typeid(error::EFileNotFoundError)},
    {"file_exists", EEXIST, typeid(error::EFileExistsError)},
    {"permission", EACCES, typeid(error::ESystemError)},
    {"unknown_number", 9999, typeid(error::ESystemError)},
};

TEST(ExceptionTest, ThrowSystemErrorPicksTheClassByNumber)
{
    for (const SystemCase &c : kSystemCases) {
        SCOPED_TRACE(c.name);
        try {
            throw_system_error(c.number, "mkdir d");
            FAIL() << "did not throw";
        } catch (const error::ESystemError &e) {
            // Through a reference to a polymorphic class typeid gives the thrown type, so a
            // derived class cannot pass for ESystemError although the handler names the base.
            EXPECT_EQ(c.type, typeid(e));
            EXPECT_EQ(std::string("mkdir d: ") + strerror(c.number), e.message());
            EXPECT_EQ(e.message(), describe(e));
        }
    }
}

TEST(ExceptionTest, FileExistsIsCaughtThroughEveryBase)
{
    EXPECT_THROW(throw_system_error(EEXIST, "mkdir d"), error::EFileExistsError);
    EXPECT_THROW(throw_system_error(EEXIST, "mkdir d"), error::ESystemError);
    EXPECT_THROW(throw_system_error(EEXIST, "mkdir d"), error::Exception);
    try {
        // The form without a number takes the text as it is and adds no system error text.
        throw_system_error("plain text");
    } catch (const error::Exception &e) {
        EXPECT_EQ(typeid(error::ESystemError), typeid(e));
        EXPECT_EQ("plain text", e.message());
    }
}

TEST(ExceptionTest, EveryClassKeepsItsMessageAndEmptyDetail)
{
    const error::EParseError parse("p");
    const error::EParseEmptyStringError empty("e");
    const error::ERange range("r");
    const errors::dlerror dl("d");
    const error::EFileNotFoundError missing("m");
    const error::Exception *all[] = {&parse, &empty, &range, &dl, &missing};
    const char *messages[] = {"p", "e", "r", "d", "m"};
    for (size_t i = 0; i < std::size(all); i++) {
        SCOPED_TRACE(messages[i]);
        EXPECT_EQ(messages[i], all[i]->message());
        EXPECT_EQ("", all[i]->detail());
        EXPECT_EQ(messages[i], describe(*all[i]));
    }
    // A handler for EParseError must also catch the empty-string error.
    EXPECT_NE(nullptr, dynamic_cast<const error::EParseError *>(all[1]));
}

// Sets detail_ from a derived class, as the classes above leave it empty.
class WithDetail : public error::ERange {
public:
    WithDetail() : ERange("out of range")
    {
        detail_ = " at 5";
    }
};

TEST(ExceptionTest, DescribeAndStreamAppendDetailAndCopiesKeepBoth)
{
    WithDetail original;
    // Throwing by value may copy the object, so both texts must survive a copy.
    WithDetail copy = original;
    EXPECT_EQ("out of range at 5", describe(copy));
    std::ostringstream out;
    out << copy << '|';
    EXPECT_EQ("out of range at 5|", out.str());
}

TEST(ExceptionTest, MessageTakesTheSlotAfterTheTwoDestructors)
{
    // A pointer to a virtual member holds 1 + the slot's byte offset in the vtable.
    std::string (error::Exception::*member)() const = &error::Exception::message;
    // A member pointer cannot be cast to an integer, so its first word is copied out. With 8-byte
    // pointers slot 2 gives 1 + 16 = 17; a virtual function declared ahead of message would change
    // that.
    uintptr_t word = 0;
    memcpy(&word, &member, sizeof word);
    EXPECT_EQ(1 + 2 * sizeof(void *), word);
}

TEST(ExceptionDeathTest, AssertionWritesTheLineAndAborts)
{
    EXPECT_EXIT(assertion_failed("short length given to dot_string_width"),
        testing::KilledBySignal(SIGABRT),
        "^Assertion failed: short length given to dot_string_width\n$");
}

} // namespace
