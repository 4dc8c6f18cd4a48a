#pragma once

#include "core/StartupCommandLine.h"

#include <QStringList>

#include <memory>

class TD;
class TFPorocila;

// The program block: creates the data module and the catalogue, reads the
// batch switches and takes one of the three roads.
class ProgramBlock {
public:
    enum class Road { Interactive, Automatic, StoredReport, DefinitionTransfer, Ended };

    explicit ProgramBlock(QStringList arguments);
    ~ProgramBlock();

    // Creates the data module and the catalogue window; false when the
    // program ends before any road (usage, database).
    bool start();
    Road road() const;
    // Takes the road; returns the process's exit code.
    int dispatch();

    int exitCode() const { return m_exitCode; }
    TFPorocila* catalogue() const { return m_catalogue.get(); }
    const ProgramBlockValues& values() const { return m_values; }

private:
    // "/SQLIZVOZ" or "/SQLUVOZ" with no window: 0 all ran, 2 statements failed, 1 not started.
    int transferDefinitions();

    QStringList m_arguments;
    ProgramBlockValues m_values;
    std::unique_ptr<TD> m_data;
    std::unique_ptr<TFPorocila> m_catalogue;
    int m_exitCode = 0;
};
