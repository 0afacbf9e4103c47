// Byte offset of a data member, for finding an owner object from the address
// of one of its members (intrusive nodes, bindings, change events).
#pragma once

#include <bit>
#include <cstddef>

namespace Oru::Private {

// The Arm and Itanium C++ ABIs (the only ones we build for) represent a
// pointer to data member as the member's byte offset.
template <typename Class, typename Member>
std::ptrdiff_t memberOffset(Member Class::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t));
    return std::bit_cast<std::ptrdiff_t>(member);
}

template <typename Class, typename Member>
Class *ownerOfMember(Member *memberAddress, Member Class::*member)
{
    return reinterpret_cast<Class *>(reinterpret_cast<char *>(memberAddress) - memberOffset(member));
}

} // namespace Oru::Private
