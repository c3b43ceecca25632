#pragma once
// The reports over labour, materials and machines: main materials, the
// resource summary, client-supplied materials and machines; and the two
// price calculations with a price list beside their rows ("frxDatasetPrice"):
// machine shifts and concrete mixes.

#include "reports/u_ReportBase.h"

namespace kv {

// Resource forms: one set of fields, each class fills some of them.
class TRCJBaseReport : public TReportBase {
public:
    void FillDataSet(TReportDataSet& dataSet) override;

protected:
    virtual void FillRows(TReportDataSet& dataSet) = 0;
};

class TZYCLReport : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

class TCJHZReport : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// Electricity, air and water among the resources: the marked ones.
class TDFSReport : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

class TJGCLReport : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

class TJGJXReport : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// What the tenderee supplies: its materials, then its machines.
class TJGCLANDJGJX : public TRCJBaseReport {
protected:
    void FillRows(TReportDataSet& dataSet) override;
};

// A main data set and a price list.
class TOthersReport : public TReportBase {
public:
    void FillDataSets(TReportData& data) override;
    void FillDataSet(TReportDataSet& dataSet) override; // the main set alone

protected:
    virtual void Fill(TReportDataSet& main, TReportDataSet& prices) = 0;
};

// Machine shifts, with the prices of their materials.
class TConstructReport : public TOthersReport {
protected:
    void Fill(TReportDataSet& main, TReportDataSet& prices) override;
};

// Concrete mixes, with the prices of their materials named from the
// resource summary.
class TPHBReport : public TOthersReport {
protected:
    void Fill(TReportDataSet& main, TReportDataSet& prices) override;
};

} // namespace kv
