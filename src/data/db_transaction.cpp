// Several statements as one write: one commit, and with it one sync of the file, for
// what would otherwise sync once per row.
#include "data/database.h"
#include "data/db_statement.h"

bool db_transaction_begin() { return db_exec("BEGIN IMMEDIATE;"); }

bool db_transaction_commit() {
  if (db_exec("COMMIT;")) return true;
  db_exec("ROLLBACK;");  // a commit that failed leaves the transaction open
  return false;
}
