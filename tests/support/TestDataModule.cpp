/*
 * Ties a test database to the data module by building the command line that leads to it. Rows can
 * be added through the database before start(), which must come before data().
 */
#include "TestDataModule.h"

TestDataModule::TestDataModule(TestServer server) : database(server, QStringLiteral("fixture")) {}

QStringList TestDataModule::arguments() const {
    // Fallbacks ensure that neither the password nor the user is an empty argument.
    const QString password = database.password().isEmpty() ? QStringLiteral("geslo") : database.password();
    const QString dbUser = database.user().isEmpty() ? QStringLiteral("lbuser") : database.user();
    return {QStringLiteral("/LOG"),
            QStringLiteral("ana"),
            dbUser,
            password,
            QStringLiteral("/PRG"),
            QStringLiteral("POROCILA"),
            QStringLiteral("/CR"),
            database.driverName(),
            database.serverName()};
}

TD& TestDataModule::start() {
    m_data = std::make_unique<TD>(arguments());
    return *m_data;
}
