// Registry transactions: the changes made through a transaction's keys, kept
// until a commit writes them in one edit of the file or closing its handle
// drops them.
#include "transactions.h"

#include "../ascii.h"
#include "../layer.h"
#include "reg_file.h"

#include <limits.h>

namespace {

std::vector<Transaction> transactions;
unsigned transactionsMade = 0;

// Transactions' handles are multiples of 4, as the kernel's are.
HANDLE TransactionHandle(unsigned id) { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(id) * 4); }

}  // namespace

// The transaction of that id, or null once its handle is closed.
Transaction* FindTransaction(unsigned id) {
  for (Transaction& t : transactions)
    if (t.id == id) return &t;
  return nullptr;
}

Transaction* TransactionFromHandle(HANDLE handle) {
  ULONG_PTR value = reinterpret_cast<ULONG_PTR>(handle);
  if (value == 0 || value % 4 != 0 || value / 4 > UINT_MAX) return nullptr;
  return FindTransaction(static_cast<unsigned>(value / 4));
}

// Past its timeout a transaction is rolled back.
bool TransactionActive(Transaction& t) {
  if (t.active && t.timeout != 0 && LayerTickCount() - t.start >= t.timeout) {
    t.active = false;
    t.changes.clear();
  }
  return t.active;
}

// The transaction a key's changes go to, null for a key opened in none; a key
// whose transaction has ended takes no more changes.
LSTATUS TransactionOf(unsigned id, Transaction*& t) {
  t = nullptr;
  if (id == 0) return ERROR_SUCCESS;
  t = FindTransaction(id);
  return t != nullptr && TransactionActive(*t) ? ERROR_SUCCESS : ERROR_TRANSACTION_NOT_ACTIVE;
}

// The last change a key's transaction made to that value, or null: what reads
// through the key see before the file.
const RegChange* PendingChange(unsigned id, const std::string& keyPath, const std::string& valueName) {
  const Transaction* t = id != 0 ? FindTransaction(id) : nullptr;
  if (t == nullptr) return nullptr;
  std::string index = RegKeyIndex(keyPath), lowered = AsciiLowered(valueName);
  for (auto change = t->changes.rbegin(); change != t->changes.rend(); ++change)
    if (change->kind != RegChange::CreateKey && RegKeyIndex(change->keyPath) == index &&
        AsciiLowered(change->name) == lowered)
      return &*change;
  return nullptr;
}

bool CreatedIn(const Transaction& t, const std::string& index) {
  for (const RegChange& change : t.changes)
    if (change.kind == RegChange::CreateKey && RegKeyIndex(change.keyPath) == index) return true;
  return false;
}

LSTATUS MakeTransaction(LPGUID unitOfWork, DWORD options, DWORD isolationLevel, DWORD isolationFlags, DWORD timeout,
                        HANDLE& made) {
  made = INVALID_HANDLE_VALUE;
  // The unit of work and the isolation are reserved; promotion (bit 0 of the
  // options) means nothing without a distributed coordinator.
  if (unitOfWork != nullptr || (options & ~DWORD{1}) != 0 || isolationLevel != 0 || isolationFlags != 0)
    return ERROR_INVALID_PARAMETER;
  Transaction t{++transactionsMade, true, LayerTickCount(), timeout == 0xFFFFFFFFu ? 0 : timeout, {}, {}};
  transactions.push_back(std::move(t));
  made = TransactionHandle(transactionsMade);
  return ERROR_SUCCESS;
}

// One edit of the file for all the transaction's changes, or none; its handle
// stays open, its keys take no more changes.
LSTATUS CommitChanges(HANDLE handle, std::size_t& count) {
  count = 0;
  Transaction* t = TransactionFromHandle(handle);
  if (t == nullptr) return ERROR_INVALID_HANDLE;
  if (!TransactionActive(*t)) return ERROR_TRANSACTION_NOT_ACTIVE;
  t->active = false;
  std::vector<RegChange> changes = std::move(t->changes);
  std::vector<RegRead> reads = std::move(t->reads);
  t->changes.clear();
  t->reads.clear();
  count = changes.size();
  if (changes.empty()) return ERROR_SUCCESS;
  std::vector<RegEditResult> outcomes;
  // A value deleted meanwhile by another writer is as the transaction wants
  // it; one it read and another changed meanwhile fails the commit.
  return WriteChanges(changes, reads, outcomes);
}

bool CloseTransaction(HANDLE handle) {
  Transaction* t = TransactionFromHandle(handle);
  if (t == nullptr) return false;
  transactions.erase(transactions.begin() + (t - transactions.data()));
  return true;
}
