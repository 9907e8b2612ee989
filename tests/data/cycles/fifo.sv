// A four-entry FIFO driven by random pushes and pops, some of them into a full FIFO or out of
// an empty one, which the FIFO ignores. The monitor prints, at each rising edge of clk, the
// attempts that fail and the counts of held, disabled and pending attempts of
//   underflow: pop |-> !empty
//   fill:      disable iff (!rst_n) (push && !pop && !full)[*2] |=> count == $past(count, 2) + 2
// and every latency from $fell(empty) to the first cycle (that one or later) with
// $rose(empty): how long the FIFO stays busy. Cycle k is the k-th rising edge, from 0; values
// are those before the edge's own assignments take effect.
`timescale 1ns / 1ns
module fifo_buffer (
    input clk,
    input rst_n,
    input push,
    input pop,
    input [7:0] din,
    output [7:0] dout,
    output reg [2:0] count,
    output full,
    output empty
);
  reg [7:0] mem[0:3];
  reg [1:0] wr, rd;
  wire do_push = push && !full, do_pop = pop && !empty;
  assign full = count == 4;
  assign empty = count == 0;
  assign dout = mem[rd];
  always @(posedge clk)
    if (!rst_n) begin
      wr <= 0;
      rd <= 0;
      count <= 0;
    end else begin
      if (do_push) begin
        mem[wr] <= din;
        wr <= wr + 1;
      end
      if (do_pop) rd <= rd + 1;
      count <= count + {2'b0, do_push} - {2'b0, do_pop};
    end
endmodule

module fifo;
  localparam int CYCLES = 200;
  reg clk = 0;
  always #5 clk = ~clk;

  reg rst_n = 0, push = 0, pop = 0;
  reg [7:0] din = 0;
  wire [7:0] dout;
  wire [2:0] count;
  wire full, empty;
  reg [15:0] lfsr = 16'h1d2b;
  integer tb_cycle = 0;
  fifo_buffer dut (.clk, .rst_n, .push, .pop, .din, .dout, .count, .full, .empty);

  // Filling and draining phases of 16 cycles each; a reset in the middle of the run.
  always @(posedge clk) begin
    lfsr <= {lfsr[14:0], lfsr[15] ^ lfsr[13] ^ lfsr[12] ^ lfsr[10]};
    tb_cycle <= tb_cycle + 1;
    rst_n <= !(tb_cycle < 2 || (tb_cycle >= 120 && tb_cycle < 122));
    if (tb_cycle[4]) begin
      push <= lfsr[0] & lfsr[1];
      pop <= lfsr[2] | lfsr[3];
    end else begin
      push <= lfsr[0] | lfsr[1];
      pop <= lfsr[2] & lfsr[3];
    end
    din <= lfsr[15:8];
  end

  // The monitor keeps every cycle's sampled values.
  integer cycle = -1, k;
  reg s_push[0:CYCLES], s_pop[0:CYCLES], s_full[0:CYCLES], s_empty[0:CYCLES], s_rst_n[0:CYCLES];
  integer s_count[0:CYCLES], edge_time[0:CYCLES];
  integer under_failed = 0, under_held = 0;
  integer fill_failed = 0, fill_held = 0, fill_disabled = 0;
  reg fill_open[0:CYCLES];  // attempts of `fill` not decided yet
  integer busy_start = -1;

  function automatic pushes(input integer at);
    pushes = s_push[at] && !s_pop[at] && !s_full[at];
  endfunction

  always @(posedge clk) begin
    cycle = cycle + 1;
    edge_time[cycle] = $time;
    s_push[cycle] = push;
    s_pop[cycle] = pop;
    s_full[cycle] = full;
    s_empty[cycle] = empty;
    s_rst_n[cycle] = rst_n;
    s_count[cycle] = count;
    // underflow: decided at its own cycle
    if (pop && empty) begin
      under_failed = under_failed + 1;
      $display("FAIL underflow start=%0d end=%0d", cycle, cycle);
    end else under_held = under_held + 1;
    // fill: the attempts started two, one and zero cycles ago, in that order
    for (k = cycle - 2; k <= cycle; k = k + 1)
      if (k >= 0 && (k == cycle || fill_open[k])) begin
        fill_open[k] = 0;
        if (!rst_n) fill_disabled = fill_disabled + 1;
        else if (!pushes(cycle) && k >= cycle - 1) fill_held = fill_held + 1;
        else if (k == cycle - 2) begin
          if (count == s_count[k] + 2) fill_held = fill_held + 1;
          else begin
            fill_failed = fill_failed + 1;
            $display("FAIL fill start=%0d end=%0d", k, cycle);
          end
        end else fill_open[k] = 1;
      end
    // busy periods
    if (cycle > 0 && !empty && s_empty[cycle-1]) busy_start = cycle;
    if (cycle > 0 && empty && !s_empty[cycle-1] && busy_start >= 0) begin
      $display("LATENCY busy start=%0d end=%0d cycles=%0d time=%0d", busy_start, cycle,
               cycle - busy_start, $time - edge_time[busy_start]);
      busy_start = -1;
    end
  end

  reg [8*128:1] dump;
  initial begin
    if ($value$plusargs("dump=%s", dump)) $dumpfile(dump);
    $dumpvars(0, fifo);
    repeat (CYCLES) @(posedge clk);
    #1;
    for (k = 0; k <= cycle; k = k + 1) if (fill_open[k]) $display("PENDING fill start=%0d", k);
    if (busy_start >= 0) $display("UNMATCHED busy start=%0d", busy_start);
    $display("SUMMARY underflow cycles=%0d failed=%0d held=%0d disabled=0 pending=0",
             cycle + 1, under_failed, under_held);
    $display("SUMMARY fill cycles=%0d failed=%0d held=%0d disabled=%0d pending=%0d", cycle + 1,
             fill_failed, fill_held, fill_disabled,
             cycle + 1 - fill_failed - fill_held - fill_disabled);
    $finish;
  end
endmodule
