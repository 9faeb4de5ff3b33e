#pragma once
// The exception every SNMP-layer failure travels in. Its message is the text the operator is
// shown; Number() follows the engine's numbering (10048 = port in use, 10060 = no answer),
// Status() is the SNMP error status of the answer, when one caused it.

#include "core/common/error.h"

class ESnmpError : public EError {
public:
    enum : int { errNone = 0, errAddressInUse = 10048, errAccessDenied = 10013, errTimeout = 10060 };

    explicit ESnmpError(const QString& message, int number = errNone, int status = 0)
        : EError(message), m_number(number), m_status(status) {}
    int Number() const { return m_number; }
    int Status() const { return m_status; }

private:
    int m_number;
    int m_status;
};
