#pragma once
// One sample slot of an instrument batch: which sample sits at which position, its sample type,
// its weight and who weighed it.
//
// The variant fields take either a value or an object reference: assigning a Variant that holds
// an object stores the reference, and reading the field gives back that same object; any other
// assignment stores a copy of the value. Null is a value of its own, distinct from the empty
// text: a slot whose Sample_ID is null or blank is an empty slot of the batch, and a slot whose
// Weight is null was not weighed.

#include <QString>
#include <cstdint>

#include "platform/variant.h"

class Samples {
  public:
    platform::Variant Sample_ID;  // text, number or null
    platform::Variant Batch_Id;
    platform::Variant Weight;  // number, text or null
    int16_t Position = 0;
    QString Sample_Type;
    platform::Variant Emp_Num;  // who weighed the sample; null when nobody did
    QString Extra;
    platform::Variant Detail_Id;
    platform::Variant Run_no;
    QString Priority;
};
