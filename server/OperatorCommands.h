#pragma once
// What an operator runs against the database instead of serving (the server may be running on
// the same file meanwhile; it sees the change within a second):
//   skyhop-server [--db FILE] --remove NAME --board KEY   remove a name's entry; the name is free
//   skyhop-server [--db FILE] --recent N --board KEY      the N names added last, newest first
//   skyhop-server [--db FILE] --backup COPY               an online backup into COPY
// --recent prints one line per name: the date it was added, its score, and the name as a JSON
// string (invisible and look-alike characters show as \uXXXX); --remove takes a name either as
// typed or in that quoted form.
#include <iosfwd>
#include <string>

#include "server/Database.h"

namespace skyserver {

enum class OperatorAction { None, Remove, RecentNames, Backup };

struct OperatorRequest {
  OperatorAction action = OperatorAction::None;
  std::string board;       ///< --board: the public key
  std::string name;        ///< --remove
  int recentCount = 0;     ///< --recent
  std::string backupFile;  ///< --backup
};

/// Empty when the request is complete, otherwise what is wrong with the flags.
std::string CheckOperatorRequest(const OperatorRequest& request);
/// Runs the request on the database; returns the process's exit status (0 done, 1 nothing to
/// do or failed), with the outcome on `out` and errors on `err`.
int RunOperatorCommand(const OperatorRequest& request, const DatabaseSettings& database,
                       std::ostream& out, std::ostream& err);

}  // namespace skyserver
