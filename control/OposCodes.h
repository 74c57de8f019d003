/*
 * Compile-time int32_t constants grouped by the property, result or event value they encode;
 * nothing here has state or behaviour, and each inline constexpr name has a single definition
 * however many files include it.
 */
#pragma once
// Numeric constants of the OPOS MSR device model shared by the console and the
// stand-in control object. Values are fixed by the standard.

#include <cstdint>

namespace korvane::opos_codes {

// Common result codes.
inline constexpr int32_t OPOS_SUCCESS = 0;
// Error results are OPOSERR plus an offset: OPOS_E_CLOSED is 100 + 1, and the offsets run up to
// OPOS_E_EXTENDED at 100 + 14.
inline constexpr int32_t OPOSERR = 100;
inline constexpr int32_t OPOS_E_CLOSED = 101;
inline constexpr int32_t OPOS_E_CLAIMED = 102;
inline constexpr int32_t OPOS_E_NOTCLAIMED = 103;
inline constexpr int32_t OPOS_E_NOSERVICE = 104;
inline constexpr int32_t OPOS_E_DISABLED = 105;
inline constexpr int32_t OPOS_E_ILLEGAL = 106;
inline constexpr int32_t OPOS_E_NOHARDWARE = 107;
inline constexpr int32_t OPOS_E_OFFLINE = 108;
inline constexpr int32_t OPOS_E_NOEXIST = 109;
inline constexpr int32_t OPOS_E_EXISTS = 110;
inline constexpr int32_t OPOS_E_FAILURE = 111;
inline constexpr int32_t OPOS_E_TIMEOUT = 112;
inline constexpr int32_t OPOS_E_BUSY = 113;
inline constexpr int32_t OPOS_E_EXTENDED = 114;
// Extended codes count up from OPOSERREXT in the same way: OPOS_EMSR_START is 200 + 1, and the two
// authentication failures are 200 + 5 and 200 + 6.
inline constexpr int32_t OPOSERREXT = 200;

// MSR extended result codes (ResultCodeExtended with OPOS_E_EXTENDED).
inline constexpr int32_t OPOS_EMSR_START = 201;
inline constexpr int32_t OPOS_EMSR_END = 202;
inline constexpr int32_t OPOS_EMSR_PARITY = 203;
inline constexpr int32_t OPOS_EMSR_LRC = 204;
inline constexpr int32_t OPOS_EMSR_DEVICE_AUTHENTICATION_FAILED = 205;
inline constexpr int32_t OPOS_EMSR_DEVICE_DEAUTHENTICATION_FAILED = 206;

// Device states.
inline constexpr int32_t OPOS_S_CLOSED = 1;
inline constexpr int32_t OPOS_S_IDLE = 2;
inline constexpr int32_t OPOS_S_BUSY = 3;
inline constexpr int32_t OPOS_S_ERROR = 4;

// Check-health levels.
inline constexpr int32_t OPOS_CH_INTERNAL = 1;
inline constexpr int32_t OPOS_CH_EXTERNAL = 2;
inline constexpr int32_t OPOS_CH_INTERACTIVE = 3;

// Error loci and responses.
inline constexpr int32_t OPOS_EL_OUTPUT = 1;
inline constexpr int32_t OPOS_EL_INPUT = 2;
inline constexpr int32_t OPOS_EL_INPUT_DATA = 3;
inline constexpr int32_t OPOS_ER_RETRY = 11;
inline constexpr int32_t OPOS_ER_CLEAR = 12;
inline constexpr int32_t OPOS_ER_CONTINUEINPUT = 13;

// Power reporting.
inline constexpr int32_t OPOS_PR_NONE = 0;
inline constexpr int32_t OPOS_PR_STANDARD = 1;
inline constexpr int32_t OPOS_PR_ADVANCED = 2;
inline constexpr int32_t OPOS_PN_DISABLED = 0;
inline constexpr int32_t OPOS_PN_ENABLED = 1;
// The power-state values 2001 to 2004 equal the OPOS_SUE_POWER_* values below one for one, so a
// status-update value can be compared directly with the power state of the same name.
inline constexpr int32_t OPOS_PS_UNKNOWN = 2000;
inline constexpr int32_t OPOS_PS_ONLINE = 2001;
inline constexpr int32_t OPOS_PS_OFF = 2002;
inline constexpr int32_t OPOS_PS_OFFLINE = 2003;
inline constexpr int32_t OPOS_PS_OFF_OFFLINE = 2004;

// Status-update values.
inline constexpr int32_t OPOS_SUE_POWER_ONLINE = 2001;
inline constexpr int32_t OPOS_SUE_POWER_OFF = 2002;
inline constexpr int32_t OPOS_SUE_POWER_OFFLINE = 2003;
inline constexpr int32_t OPOS_SUE_POWER_OFF_OFFLINE = 2004;

// Binary conversion.
inline constexpr int32_t OPOS_BC_NONE = 0;
inline constexpr int32_t OPOS_BC_NIBBLE = 1;
inline constexpr int32_t OPOS_BC_DECIMAL = 2;

// MSR: tracks (bit set), error reporting, encryption, authentication.
inline constexpr int32_t MSR_TR_1 = 1;
inline constexpr int32_t MSR_TR_2 = 2;
inline constexpr int32_t MSR_TR_3 = 4;
inline constexpr int32_t MSR_TR_4 = 8;
// These status-update values, 11 and 12, differ from the 2001 to 2004 power values, so one handler
// can tell the two kinds apart.
inline constexpr int32_t MSR_SUE_DEVICE_AUTHENTICATED = 11;
inline constexpr int32_t MSR_SUE_DEVICE_DEAUTHENTICATED = 12;
inline constexpr int32_t MSR_ERT_CARD = 0;
inline constexpr int32_t MSR_ERT_TRACK = 1;
inline constexpr int32_t MSR_DE_NONE = 1;
inline constexpr int32_t MSR_DE_3DEA_DUKPT = 2;
inline constexpr int32_t MSR_DE_AES_DUKPT = 3;
inline constexpr int32_t MSR_DA_NOT_SUPPORTED = 0;
inline constexpr int32_t MSR_DA_OPTIONAL = 1;
inline constexpr int32_t MSR_DA_REQUIRED = 2;
inline constexpr int32_t MSR_AP_NONE = 0;
inline constexpr int32_t MSR_AP_CHALLENGERESPONSE = 1;

// Capability bits of CapDataEncryption.
inline constexpr int32_t MSR_DE_CAP_NONE = 0x1;
inline constexpr int32_t MSR_DE_CAP_3DEA_DUKPT = 0x2;
inline constexpr int32_t MSR_DE_CAP_AES_DUKPT = 0x4;

} // namespace korvane::opos_codes
