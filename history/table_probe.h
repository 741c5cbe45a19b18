#pragma once
// Whether a table, or columns of it, exist: asked by a query that reads no
// row, the one test every back end answers alike. A failed probe aborts an
// open PostgreSQL transaction, so probe outside one.
#include <string>

class TDbConnection;

// `columns` is a select list ("A, B"); "1" asks for the table alone.
bool HasColumns(TDbConnection& db, const std::string& table, const std::string& columns = "1");
