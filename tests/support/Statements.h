#pragma once

class SmtpTestServer;
class TestDataModule;

// What a client gets is its own and not empty: every stored statement (RPTHST)
// and every mailed one (the SMTP test server's PDF attachments, found by the
// history row their Message-ID names) has text, shows its contract's own
// orders (NRC.STNRC, those no two contracts share) and no other contract's.
void ExpectEachStatementIsItsContracts(TestDataModule& module, const SmtpTestServer* server = nullptr);
