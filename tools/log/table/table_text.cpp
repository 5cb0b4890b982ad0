// The fuel table as text: see table_text.h.
#include "log/table/table_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "console/printable_text.h"
#include "log/common/json_text.h"
#include "measure/number_text.h"

namespace {

const char* ShowName(TableShow show) {
    switch (show) {
        case TableShow::kError: return "error % (measured - target) / target";
        case TableShow::kAfr: return "mean air-fuel ratio";
        case TableShow::kLambda: return "mean lambda";
        case TableShow::kFactor: return "fuel factor measured / target";
        case TableShow::kCount: return "rows";
        case TableShow::kTime: return "seconds";
    }
    return "";
}

const char* WeightsName(TableWeights w) { return w == TableWeights::kBilinear ? "bilinear" : "nearest"; }

std::string TargetText(const TableReport& r) {
    if (!r.target_field.empty()) return PrintableText(r.target_field);
    const std::string value = FixedText(r.target_constant, r.lambda ? 2 : 1);
    return r.target_by_default ? value + " (the log has no target field)" : value;
}

// The figures of a working unit: air-fuel ratios to 3 decimals, lambda to 4.
std::string Figure(double v, bool lambda) { return FixedText(v, lambda ? 4 : 3); }

std::string FilterLines(const TableReport& r) {
    std::string text = std::to_string(r.rows) + " rows (" + FixedText(r.seconds, 1) + " s), " +
                       std::to_string(r.accepted) + " in the table (" + FixedText(r.accepted_seconds, 1) +
                       " s); taken out:\n";
    for (const FilterLine& f : r.filters) {
        text += "  " + PrintableText(f.name);
        if (!f.fields.empty()) text += " (" + PrintableText(f.fields) + ")";
        text += ": ";
        text += f.applies ? std::to_string(f.rows) : f.fields.empty() ? "not in the log" : "off";
        text += "\n";
    }
    return text;
}

}  // namespace

std::string CentreText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v);
    return text;
}

std::string CellText(const TableCell& cell, TableShow show, bool lambda) {
    if (cell.count == 0) return "";
    switch (show) {
        case TableShow::kError: return std::string(cell.error_pct >= 0 ? "+" : "").append(FixedText(cell.error_pct, 1));
        case TableShow::kAfr: return FixedText(lambda ? cell.mean * kStoichiometricAfr : cell.mean, 2);
        case TableShow::kLambda: return FixedText(lambda ? cell.mean : cell.mean / kStoichiometricAfr, 3);
        case TableShow::kFactor: return FixedText(cell.factor, 3);
        case TableShow::kCount: return std::to_string(cell.count);
        case TableShow::kTime: return FixedText(cell.seconds, 1);
    }
    return "";
}

std::string TitleText(const TableReport& r) {
    const char* weights = r.cells.weights == TableWeights::kBilinear ? "each row spread over the four cells around it"
                                                                     : "each row in its nearest cell";
    return std::string(ShowName(r.show)) + ", " + PrintableText(r.value_field) + " against " + TargetText(r) + ", " +
           weights;
}

std::string GridText(const TableGrid& g, const TableReport& r) {
    const size_t nx = g.x_bins.size(), ny = g.y_bins.size();
    std::vector<std::string> texts(nx * ny);
    // The log's field names go to a terminal: an escape sequence in one must not reach it.
    const std::string corner = PrintableText(r.y_field) + " \\ " + PrintableText(r.x_field);
    size_t label_width = corner.size(), width = 0;
    for (size_t y = 0; y < ny; ++y) {
        label_width = std::max(label_width, CentreText(g.y_bins[y]).size());
        for (size_t x = 0; x < nx; ++x) {
            const TableCell& cell = g.At(x, y);
            std::string t = cell.count == 0 ? std::string(".") : CellText(cell, r.show, r.lambda);
            if (cell.count > 0 && cell.weak) t.insert(0, 1, '[').push_back(']');
            width = std::max(width, t.size());
            texts[y * nx + x] = t;
        }
    }
    for (double x : g.x_bins) width = std::max(width, CentreText(x).size());
    // Each text right-aligned in w columns, after one blank.
    auto pad = [](const std::string& s, size_t w) {
        return std::string(w > s.size() ? w - s.size() : 0, ' ').append(s);
    };
    std::string text = TitleText(r) + "\n[ ] under " + std::to_string(r.cells.min_count) + " rows or " +
                       CentreText(r.cells.min_time_s) + " s, . no rows\n";
    text += pad(corner, label_width);
    for (double x : g.x_bins) text.append(" ").append(pad(CentreText(x), width));
    text += "\n";
    for (size_t y = ny; y-- > 0;) {
        text += pad(CentreText(g.y_bins[y]), label_width);
        for (size_t x = 0; x < nx; ++x) text.append(" ").append(pad(texts[y * nx + x], width));
        text += "\n";
    }
    return text + FilterLines(r);
}

std::string CsvText(const TableGrid& g, const TableReport& r) {
    std::string text = "x,y,count,seconds,mean,median,spread,target,error_pct,factor,weak\n";
    for (size_t y = 0; y < g.y_bins.size(); ++y) {
        for (size_t x = 0; x < g.x_bins.size(); ++x) {
            const TableCell& c = g.At(x, y);
            text += CentreText(g.x_bins[x]) + "," + CentreText(g.y_bins[y]) + "," + std::to_string(c.count) + "," +
                    FixedText(c.seconds, 3) + ",";
            if (c.count > 0) {
                text += Figure(c.mean, r.lambda) + "," + Figure(c.median, r.lambda) + "," + Figure(c.spread, r.lambda) +
                        "," + Figure(c.target, r.lambda) + "," + FixedText(c.error_pct, 2) + "," +
                        FixedText(c.factor, 4) + ",";
            } else {
                text += ",,,,,,";
            }
            text += c.weak ? "1\n" : "0\n";
        }
    }
    return text;
}

std::string JsonText(const TableGrid& g, const TableReport& r) {
    auto bins = [](const std::vector<double>& b) {
        std::string s = "[";
        for (size_t i = 0; i < b.size(); ++i) s += (i > 0 ? ", " : "") + CentreText(b[i]);
        return s + "]";
    };
    std::string text = "{\n";
    text += "  \"value\": {\"field\": " + JsonString(r.value_field) + ", \"units\": \"" +
            (r.lambda ? "lambda" : "afr") + "\"},\n";
    text += "  \"target\": {\"field\": " + (r.target_field.empty() ? "null" : JsonString(r.target_field)) +
            ", \"constant\": " + (r.target_field.empty() ? Figure(r.target_constant, r.lambda) : "null") + "},\n";
    text += "  \"x\": {\"field\": " + JsonString(r.x_field) + ", \"bins\": " + bins(g.x_bins) + "},\n";
    text += "  \"y\": {\"field\": " + JsonString(r.y_field) + ", \"bins\": " + bins(g.y_bins) + "},\n";
    text += std::string("  \"weights\": \"") + WeightsName(r.cells.weights) +
            "\", \"min_count\": " + std::to_string(r.cells.min_count) +
            ", \"min_time_s\": " + FixedText(r.cells.min_time_s, 3) + ",\n";
    text += "  \"rows\": " + std::to_string(r.rows) + ", \"seconds\": " + FixedText(r.seconds, 3) +
            ", \"accepted_rows\": " + std::to_string(r.accepted) +
            ", \"accepted_seconds\": " + FixedText(r.accepted_seconds, 3) + ",\n";
    text += "  \"filters\": [\n";
    for (size_t i = 0; i < r.filters.size(); ++i) {
        const FilterLine& f = r.filters[i];
        text += "    {\"name\": " + JsonString(f.name) + ", \"fields\": " + JsonString(f.fields) +
                ", \"applies\": " + (f.applies ? "true" : "false") + ", \"rows\": " + std::to_string(f.rows) + "}" +
                (i + 1 < r.filters.size() ? ",\n" : "\n");
    }
    text += "  ],\n  \"cells\": [\n";
    const size_t n = g.cells.size();
    for (size_t i = 0; i < n; ++i) {
        const size_t x = i % g.x_bins.size(), y = i / g.x_bins.size();
        const TableCell& c = g.cells[i];
        auto figure = [&](const std::string& shown) { return c.count > 0 ? shown : std::string("null"); };
        text += "    {\"x\": " + CentreText(g.x_bins[x]) + ", \"y\": " + CentreText(g.y_bins[y]) +
                ", \"count\": " + std::to_string(c.count) + ", \"seconds\": " + FixedText(c.seconds, 3) +
                ", \"mean\": " + figure(Figure(c.mean, r.lambda)) +
                ", \"median\": " + figure(Figure(c.median, r.lambda)) +
                ", \"spread\": " + figure(Figure(c.spread, r.lambda)) +
                ", \"target\": " + figure(Figure(c.target, r.lambda)) +
                ", \"error_pct\": " + figure(FixedText(c.error_pct, 2)) +
                ", \"factor\": " + figure(FixedText(c.factor, 4)) + ", \"weak\": " + (c.weak ? "true" : "false") + "}" +
                (i + 1 < n ? ",\n" : "\n");
    }
    return text + "  ]\n}\n";
}
