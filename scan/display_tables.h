#pragma once
// The sort orders the program uses, beside the display texts of the scan
// (kept with the language texts in config/).
#include <array>
#include <string>

#include "config/display_texts.h"
#include "scan/scan_details.h"

static_assert(std::tuple_size_v<decltype(CategoryNames)> == kCategoryCount, "one name per category");

// Ascending FileSize.
int SizeOrder(const TFileObject& left, const TFileObject& right);
// Descending bytes owned.
int OwnerBytesOrder(const TUserData& left, const TUserData& right);

void SetupSortOrders();
