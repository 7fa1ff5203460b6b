// Registry transactions (CreateTransaction and the keys made in one): their
// changes wait here, and reads through their keys see them before the file.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "../../win32.h"
#include "settings_rewrite.h"

// The changes made through its keys, in order, until a commit writes them or
// closing its handle drops them.
struct Transaction {
  unsigned id;
  bool active;          // until committed, failed or timed out
  DWORD start, timeout;  // tick count when made; 0 for no timeout
  std::vector<RegChange> changes;
  std::vector<RegRead> reads;
};

// The transaction of that id, or null once its handle is closed.
Transaction* FindTransaction(unsigned id);
// The transaction of a handle CreateTransaction gave, or null.
Transaction* TransactionFromHandle(HANDLE handle);

// Past its timeout a transaction is rolled back.
bool TransactionActive(Transaction& t);

// The transaction (of that id; 0 for none) a key's changes go to, null for a
// key opened in none; a key whose transaction has ended takes no more changes.
LSTATUS TransactionOf(unsigned id, Transaction*& t);

// The last change the transaction of that id made to that value, or null: what
// reads through its keys see before the file.
const RegChange* PendingChange(unsigned id, const std::string& keyPath, const std::string& valueName);

// Whether the transaction created that key (by its index).
bool CreatedIn(const Transaction& t, const std::string& index);

// A new transaction's handle in made; the parameters as CreateTransaction's.
LSTATUS MakeTransaction(LPGUID unitOfWork, DWORD options, DWORD isolationLevel, DWORD isolationFlags, DWORD timeout,
                        HANDLE& made);

// One edit of the file for all the transaction's changes, or none; its handle
// stays open, its keys take no more changes.
LSTATUS CommitChanges(HANDLE handle, std::size_t& count);

// Closes a transaction's handle, dropping the changes not committed; false for
// a handle that is not one.
bool CloseTransaction(HANDLE handle);
