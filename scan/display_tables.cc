#include "scan/display_tables.h"

int SizeOrder(const TFileObject& left, const TFileObject& right) {
  return left.FileSize < right.FileSize ? -1 : (left.FileSize > right.FileSize ? 1 : 0);
}

int OwnerBytesOrder(const TUserData& left, const TUserData& right) {
  return left.Data[1] > right.Data[1] ? -1 : (left.Data[1] < right.Data[1] ? 1 : 0);
}

// The two orders above are plain functions; nothing needs creating at run time.
void SetupSortOrders() {}
