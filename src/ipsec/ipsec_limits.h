#pragma once
// The longest text a person can type into each field of an IPsec tunnel (the editor's
// boxes); the command line holds its values to the same. 0: no limit.
namespace vvc::ipsec {

inline constexpr int kNameTypingLimit = 50;
inline constexpr int kIpAddressTypingLimit = 50;
inline constexpr int kRemoteSubnetTypingLimit = 19;
inline constexpr int kRekeyingTypingLimit = 15;
inline constexpr int kMacTypingLimit = 17;

}  // namespace vvc::ipsec
