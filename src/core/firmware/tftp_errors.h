#pragma once
// The TFTP client's failures. The message is the text the operator is shown: "Timeout", the
// server's own error text (cleaned, see Tftp::CleanText) or the client's reason.

#include "core/common/error.h"

#include <cstdint>

class EIdTFTPException : public EError {
public:
    explicit EIdTFTPException(const QString& message, int errorCode = -1)
        : EError(message), m_errorCode(errorCode) {}
    // The code of the ERROR packet that caused it (sent by the server, or by us for a
    // refused option); -1 when no ERROR packet was involved (time-out, abort, socket).
    int ErrorCode() const { return m_errorCode; }

private:
    int m_errorCode;
};

#define VANTOREL_TFTP_ERROR(name, code)                                                            \
    class name : public EIdTFTPException {                                                         \
    public:                                                                                        \
        explicit name(const QString& message) : EIdTFTPException(message, code) {}                 \
    };

VANTOREL_TFTP_ERROR(EIdTFTPFileNotFound, 1)
VANTOREL_TFTP_ERROR(EIdTFTPAccessViolation, 2)
VANTOREL_TFTP_ERROR(EIdTFTPAllocationExceeded, 3)
VANTOREL_TFTP_ERROR(EIdTFTPIllegalOperation, 4)
VANTOREL_TFTP_ERROR(EIdTFTPUnknownTransferID, 5)
VANTOREL_TFTP_ERROR(EIdTFTPFileAlreadyExists, 6)
VANTOREL_TFTP_ERROR(EIdTFTPNoSuchUser, 7)
VANTOREL_TFTP_ERROR(EIdTFTPOptionNegotiationFailed, 8)

#undef VANTOREL_TFTP_ERROR

// Throws the class for an ERROR packet's code (0 and codes above 8: EIdTFTPException).
[[noreturn]] void RaiseTftpError(uint16_t code, const QString& message);
