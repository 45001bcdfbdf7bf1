/*
 * Checks one operator request and runs it against the score database, given as a PostgreSQL URL or
 * a file path. CheckOperatorRequest looks only at the flags; RunOperatorCommand opens the stores,
 * acts and reports through text and an exit status. It does not repeat the flag check, so the
 * caller has to make it first. Names typed by the operator pass through ReadNameArgument, which
 * also accepts what Quoted prints.
 */
#include "server/OperatorCommands.h"

#include <filesystem>
#include <ostream>

#include <nlohmann/json.hpp>

#include "server/BoardCache.h"
#include "server/NameFolding.h"
#include "server/StoreSet.h"
#include "server/Validation.h"

namespace skyserver {
namespace {

/// The name as typed, or decoded from the quoted form --recent prints.
bool ReadNameArgument(const std::string& argument, std::string& name, std::string& error) {
  name = argument;
  if (!argument.empty() && argument.front() == '"') {
    // A failed parse yields a discarded value instead of throwing, and is_string() is false for
    // it, so one test covers a missing closing quote and trailing text.
    const auto parsed = nlohmann::json::parse(argument, nullptr, /*allow_exceptions=*/false);
    if (!parsed.is_string()) {
      error = "--remove " + argument + " starts with a quote but is not a JSON string";
      return false;
    }
    name = parsed.get<std::string>();
  }
  if (CountUtf8CodePoints(name) < 0) {
    error = "--remove: the name is not valid UTF-8";
    return false;
  }
  // Stored names are in form C and RemoveName matches exactly, so "e" plus a combining accent must
  // become "é" here to be found. NormalizeName relies on the UTF-8 check above.
  name = NormalizeName(name);
  return true;
}

std::string Quoted(const std::string& name) {
  return nlohmann::json(name).dump(-1, ' ', /*ensure_ascii=*/true,
                                   nlohmann::json::error_handler_t::replace);
}

}  // namespace

std::string CheckOperatorRequest(const OperatorRequest& request) {
  switch (request.action) {
    case OperatorAction::None:
      return request.board.empty() ? "" : "--board goes with --remove or --recent";
    case OperatorAction::Remove:
    case OperatorAction::RecentNames:
      if (request.board.empty()) return "--remove and --recent need --board KEY";
      if (std::string error = CheckPublicKey(request.board); !error.empty()) {
        return "--board: " + error;
      }
      return "";
    case OperatorAction::Backup:
      return request.board.empty() ? "" : "--board goes with --remove or --recent";
  }
  return "";
}

int RunOperatorCommand(const OperatorRequest& request, const DatabaseSettings& database,
                       std::ostream& out, std::ostream& err) {
  if (!IsPostgresUrl(database.path) && !std::filesystem::exists(database.path)) {
    // Opening would create an empty database under a mistyped name.
    err << "skyhop-server: there is no database " << database.path << " (--db FILE)\n";
    return 1;
  }
  try {
    // Opened inside the try, so a failed open also ends as a message and status 1.
    StoreSet stores = StoreSet::Open(database);
    LeaderboardStore& boards = *stores.boards;
    switch (request.action) {
      case OperatorAction::None:
        return 0;
      case OperatorAction::Remove: {
        std::string name, error;
        if (!ReadNameArgument(request.name, name, error)) {
          err << "skyhop-server: " << error << "\n";
          return 1;
        }
        if (!boards.RemoveName(request.board, name)) {
          err << "skyhop-server: no entry named " << Quoted(name) << " on board " << request.board
              << " in " << database.path << "\n";
          return 1;
        }
        out << "removed " << Quoted(name) << " from board " << request.board << "\n";
        return 0;
      }
      case OperatorAction::RecentNames:
        for (const NameRecord& record : boards.RecentNames(request.board, request.recentCount)) {
          out << FormatUtcIso8601(record.createdMs) << '\t' << record.score << '\t'
              << Quoted(record.name) << "\n";
        }
        return 0;
      case OperatorAction::Backup:
        boards.Backup(request.backupFile);
        out << "backup of " << database.path << " written to " << request.backupFile << "\n";
        return 0;
    }
  } catch (const std::exception& error) {
    err << "skyhop-server: " << error.what() << "\n";
  }
  return 1;
}

}  // namespace skyserver
